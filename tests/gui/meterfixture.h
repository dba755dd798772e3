// The window against the virtual meter through the real libusb: a fresh meter for each test,
// forgotten by libusb after it.
#pragma once

#include "tests/gui/fixture.h"
#include "vmeter/virtualmeter.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <usb.h>

namespace pelzo::test {

class MeterWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        vm = std::make_unique<vmeter::VirtualMeter>();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        vm.reset();
        // libusb 0.1 keeps the devices it has seen: let it forget this meter.
        usb_find_busses();
        usb_find_devices();
    }
    QString label(const char* name) { return Find<QLabel>(form.get(), name)->text(); }
    void clickRecord() { QTest::mouseClick(form->toolButton(2), Qt::LeftButton); }

    std::unique_ptr<vmeter::VirtualMeter> vm;
};

}  // namespace pelzo::test
