/*
 * Checks the settings dialog as real widgets against one setup byte and the fixture's state. The
 * tests cover what the controls show for a given byte, how confirming packs the controls back into
 * the byte, and that leaving or closing keeps it. They also cover how the colour pickers open and
 * store, and the settings command with and without the meter. The fixture's fake dialogs, timer,
 * clock and pause record every request the code makes, and each test reads them back afterwards.
 */
#include "settings/ui/settingsdialog.h"

#include "settings/ui/settingsdialog.h"
#include "settings/setup.h"
#include "tests/settings/fixture.h"
#include "tests/settings/whenshown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace pelzo::settingstest {
namespace {

// owner serves as the dialogs' parent widget.
struct DialogTest : ::testing::Test, SettingsFixture {
    QWidget owner;
};

TEST_F(DialogTest, ControlsShowTheByteRead)
{
    struct Case {
        uint8_t setup;
        int item;
        bool c, slow, max;
    };
    // The cases follow one bit layout: bits 0-2 give the range, bit 3 C, bit 4 slow and bit 5 max;
    // 0x16 gives item 6 and slow, and range 7, as in 0x07, has no item, so the index is -1.
    const Case cases[] = {
        {0x00, 0, false, false, false}, {0x0B, 3, true, false, false}, {0x16, 6, false, true, false},
        {0x65, 5, false, false, true},  {0x3A, 2, true, true, true},  {0x07, -1, false, false, false},
    };
    for (const Case& c : cases) {
        st.MeterSetup = c.setup;
        SettingsDialog d(core, &owner);
        EXPECT_EQ(d.SetupCopy, c.setup);
        EXPECT_EQ(d.ComboBox1->currentIndex(), c.item) << int(c.setup);
        EXPECT_EQ(d.RadioButton_C->isChecked(), c.c) << int(c.setup);
        // Each radio pair is exclusive, so exactly one of A and C, and one of F and S, is checked.
        EXPECT_EQ(d.RadioButton_A->isChecked(), !c.c) << int(c.setup);
        EXPECT_EQ(d.RadioButton_S->isChecked(), c.slow) << int(c.setup);
        EXPECT_EQ(d.RadioButton_F->isChecked(), !c.slow) << int(c.setup);
        EXPECT_EQ(d.CheckBox_Max->isChecked(), c.max) << int(c.setup);
    }
}

TEST_F(DialogTest, LayoutTextsAndPickOnlyRangeBox)
{
    SettingsDialog d(core, &owner);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("设置"));
    EXPECT_EQ(d.size(), QSize(296, 262));
    EXPECT_FALSE(d.ComboBox1->isEditable());
    // The combo box is not editable, so only the seven range names can be chosen.
    ASSERT_EQ(d.ComboBox1->count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d.ComboBox1->itemText(i), RangeItems()[size_t(i)]);
    EXPECT_EQ(d.SpeedButton1->text(), QString::fromUtf8("确认退出"));
    EXPECT_EQ(d.SpeedButton2->text(), QString::fromUtf8("退       出"));
    EXPECT_EQ(d.SpeedButton_Clock->text(), QString::fromUtf8("同步时钟"));
    EXPECT_EQ(d.GroupBox5->title(), QStringLiteral("   MAX "));
    EXPECT_EQ(d.GroupBox1->title(), QString::fromUtf8(" 仪表设置 "));
    EXPECT_EQ(d.GroupBox2->title(), QString::fromUtf8(" 曲线图设置 "));
    EXPECT_EQ(d.Shape2->geometry(), QRect(112, 48, 57, 17));
    EXPECT_EQ(d.SpeedButton2->geometry(), QRect(192, 235, 73, 22));
}

TEST_F(DialogTest, ConfirmBuildsTheByteFromTheControls)
{
    st.MeterSetup = 0x40;  // card present, range 0, A, Fast, no hold
    SettingsDialog d(core, &owner);
    d.ComboBox1->setCurrentIndex(3);
    QTest::mouseClick(d.RadioButton_C, Qt::LeftButton);
    QTest::mouseClick(d.RadioButton_S, Qt::LeftButton);
    QTest::mouseClick(d.CheckBox_Max, Qt::LeftButton);
    EXPECT_FALSE(d.RadioButton_A->isChecked());
    EXPECT_FALSE(d.RadioButton_F->isChecked());
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    // Range 3, C, S and Max give 0x03|0x08|0x10|0x20 = 0x3B; the card bit 0x40 that was read is
    // not kept.
    EXPECT_EQ(st.MeterSetup, 0x3B);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(DialogTest, ConfirmKeepsARangeNoItemNames)
{
    st.MeterSetup = 0x4F;  // range 7, C, card present
    SettingsDialog d(core, &owner);
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    // Range 7 survives a confirm without a matching item, and only bit 6 is dropped: 0x4F becomes
    // 0x0F.
    EXPECT_EQ(st.MeterSetup, 0x0F);
}

TEST_F(DialogTest, LeavingOrClosingLeavesTheByte)
{
    for (const bool closeBox : {false, true}) {
        st.MeterSetup = 0x12;
        SettingsDialog d(core, &owner);
        d.show();
        d.ComboBox1->setCurrentIndex(5);
        QTest::mouseClick(d.RadioButton_C, Qt::LeftButton);
        if (closeBox)
            d.close();
        else
            QTest::mouseClick(d.SpeedButton2, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        // Both the close box and SpeedButton2 reject, so the changed controls never reach
        // MeterSetup.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(st.MeterSetup, 0x12);
    }
}

TEST_F(DialogTest, PickerOpensOnTheLastConfirmedColourAndACancelChangesNothing)
{
    SettingsDialog d(core, &owner);
    const Rgb amber = MakeRgb(255, 191, 0), teal = MakeRgb(0, 128, 128);
    dialogs.colorAnswers = {amber, std::nullopt, teal};
    // The amber answer is stored both in st.ColorMax and on the shape.
    QTest::mousePress(d.Shape2, Qt::RightButton);  // any button opens the picker
    EXPECT_EQ(st.ColorMax, amber);
    EXPECT_EQ(d.Shape2->color(), amber);

    QTest::mousePress(d.Shape1, Qt::LeftButton);  // cancelled
    // The cancelled picker leaves ColorRec at its blue default.
    EXPECT_EQ(st.ColorRec, MakeRgb(0, 0, 255));
    EXPECT_EQ(d.Shape1->color(), MakeRgb(0, 0, 255));

    QTest::mousePress(d.Shape3, Qt::LeftButton);
    EXPECT_EQ(st.ColorMin, teal);
    EXPECT_EQ(d.Shape3->color(), teal);
    // The picker opened on black, then on amber twice, because the cancel in between did not
    // change the last confirmed colour.
    EXPECT_EQ(dialogs.pickerOpenedOn, (std::vector<Rgb>{MakeRgb(0, 0, 0), amber, amber}));
    // Not the shape's own colour, and a new dialog starts on black again.
    SettingsDialog again(core, &owner);
    dialogs.colorAnswers = {std::nullopt};
    QTest::mousePress(again.Shape3, Qt::LeftButton);
    EXPECT_EQ(dialogs.pickerOpenedOn.back(), MakeRgb(0, 0, 0));
    // The cancel leaves Shape3 showing the teal already stored in st.
    EXPECT_EQ(again.Shape3->color(), teal);
}

TEST_F(DialogTest, CommandWithoutTheMeterShowsOnlyTheMessage)
{
    st.UsbLinked = false;
    WhenShown never([](SettingsDialog&) {});
    SettingsCommand(core, &owner);
    // The wait gives any queued showing of the dialog time to happen, so that never.ran() proves
    // no dialog appeared.
    QTest::qWait(30);
    EXPECT_FALSE(never.ran());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, MsgMeterNotLinked());
    EXPECT_TRUE(timer.enabled());
}

// The meter vanished before request 2: the dialog opens on the byte held before; a colour chosen
// there stays whichever way the dialog is left.
TEST_F(DialogTest, CommandAfterAFailedReadShowsThePreviousByteAndKeepsColours)
{
    for (const bool confirm : {false, true}) {
        // A fresh fixture per pass keeps the colour and byte from the first pass out of the
        // second.
        SettingsFixture f;
        f.st.UsbLinked = true;
        f.st.MeterSetup = 0x1C;
        const Rgb pink = MakeRgb(255, 0, 255);
        f.dialogs.colorAnswers = {pink};
        bool timerWhileOpen = true;
        WhenShown act([&](SettingsDialog& d) {
            timerWhileOpen = f.timer.enabled();
            EXPECT_EQ(d.parentWidget(), &owner);
            // 0x1C gives range 4 (bits 100), C (bit 3) and S (bit 4).
            EXPECT_EQ(d.ComboBox1->currentIndex(), 4);
            EXPECT_TRUE(d.RadioButton_S->isChecked());
            EXPECT_TRUE(d.RadioButton_C->isChecked());
            QTest::mousePress(d.Shape1, Qt::LeftButton);
            QTest::mouseClick(confirm ? d.SpeedButton1 : d.SpeedButton2, Qt::LeftButton);
        });
        SettingsCommand(f.core, &owner);
        EXPECT_TRUE(act.ran());
        EXPECT_FALSE(act.leftOpen());
        EXPECT_FALSE(timerWhileOpen);
        EXPECT_TRUE(f.timer.enabled());
        EXPECT_EQ(f.st.ColorRec, pink);
        // The byte stays 0x1C even after confirming, while the pink picked inside the dialog stays
        // in ColorRec.
        EXPECT_EQ(f.st.MeterSetup, 0x1C);
        EXPECT_TRUE(owner.findChildren<SettingsDialog*>().isEmpty()) << "the dialog is destroyed at once";
    }
}

TEST_F(DialogTest, ClockButtonRefreshesTheTextsAndPausesBetweenTheTransfers)
{
    st.UsbLinked = true;
    // The clock texts come from the fake clock; the hour is written without a leading zero.
    clock.t = QDateTime(QDate(2031, 12, 1), QTime(6, 7, 8));
    SettingsDialog d(core, &owner);
    QTest::mouseClick(d.SpeedButton_Clock, Qt::LeftButton);
    EXPECT_EQ(st.TextYear, QStringLiteral("2031"));
    EXPECT_EQ(st.TextMonth, QStringLiteral("12"));
    EXPECT_EQ(st.TextHour, QStringLiteral("6"));
    // Exactly one 500 ms pause separates the two transfers.
    EXPECT_EQ(pause.pauses, (std::vector<int>{500}));
}

}  // namespace
}  // namespace pelzo::settingstest
