/*
 * Turns FAT directory entries and volume figures into the strings shown for the card, and card
 * name bytes into file names for the computer. Name bytes are decoded by CardText, then cleaned by
 * Visible for display or by SafePart for file names. Dates and times are unpacked from an entry's
 * creation fields and held to valid values. CardRows builds the list from the entry table, and
 * CardMessage and CardStepMessages turn a CardStatus into the messages a command shows.
 */
#include "sdcard/cardtexts.h"

#include "files/record.h"
#include "meter/words.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace pelzo {

namespace {

// Codes below 0x20 and DEL count as control characters.
bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

// For display: control characters become "?", so the length stays the same.
QString Visible(QString s)
{
    for (QChar& c : s)
        if (IsControl(c.unicode())) c = QLatin1Char('?');
    return s;
}

// For file names: control characters and "/" become "_", so the result cannot reach into another
// folder.
QString SafePart(QString s)
{
    for (QChar& c : s)
        if (IsControl(c.unicode()) || c == QLatin1Char('/')) c = QLatin1Char('_');
    return s;
}

QString TrimTrailingBlanks(QString s)
{
    while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
    return s;
}

// The first 8 bytes of a DIR_Name are the name and the last 3 are the extension, both padded with
// blanks.
QByteArrayView NamePart(const Name11& n) { return QByteArrayView(reinterpret_cast<const char*>(n.data()), 8); }
QByteArrayView ExtPart(const Name11& n) { return QByteArrayView(reinterpret_cast<const char*>(n.data()) + 8, 3); }

}  // namespace

QString CardText(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030");
    // Without a GB18030 codec, each byte is taken as one Latin-1 character.
    if (!decoder.isValid()) return QString::fromLatin1(bytes);
    QString s = decoder.decode(bytes);
    return s;
}

QByteArray CardBytes(const QString& text)
{
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid()) return text.toLatin1();
    return encoder.encode(text);
}

QString EntryNameText(const DirEntry& e)
{
    const Name11 n = EntryName(e);
    // Only ASCII A-Z of the extension is lowered; the name bytes keep their case.
    QByteArray ext(ExtPart(n).toByteArray());
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return Visible(TrimControls(CardText(NamePart(n)) + QLatin1Char('.') + CardText(ext)));
}

QString EntrySizeText(const DirEntry& e)
{
    // Bytes over 1024 before CutDecimals: 1536 bytes are 1.5 KB.
    return CutDecimals(float(double(EntryFileSize(e)) / 1024.0), 3) + KbSuffix;
}

QDate EntryDate(const DirEntry& e)
{
    const uint16_t d = EntryCrtDate(e);
    // The year is counted from 1980 in bits 9-15, the month sits in bits 5-8 and the day in bits
    // 0-4. A month of 0 becomes 1, and 13 to 15 become 12.
    const int year = (d >> 9) + 1980;
    const int month = std::clamp((d >> 5) & 0xF, 1, 12);
    // A day past its month's end is held to the last day.
    const int day = std::clamp(d & 0x1F, 1, QDate(year, month, 1).daysInMonth());
    return QDate(year, month, day);
}

QTime EntryTime(const DirEntry& e)
{
    const uint16_t t = EntryCrtTime(e);
    // Seconds are stored in 2-second steps, so a field of 30 gives 60 and is held to 59; hours
    // above 23 are held to 23.
    return QTime(std::min(t >> 11, 23), std::min((t >> 5) & 0x3F, 59), std::min((t & 0x1F) * 2, 59));
}

std::array<QString, 4> EntryRow(const DirEntry& e)
{
    return {EntryNameText(e), EntrySizeText(e), ShortDateText(EntryDate(e)), LongTimeText(EntryTime(e))};
}

std::vector<CardRow> CardRows(const std::vector<DirEntry>& table)
{
    std::vector<CardRow> rows;
    if (table.empty()) return rows;
    const bool labelFirst = EntryIsVolumeLabel(table.front());
    // The root row comes first: it points at entry 0 when that entry is a label, and at NoEntry
    // otherwise.
    rows.push_back({labelFirst ? 0 : NoEntry, {RootRowText, {}, {}, {}}});
    for (size_t i = labelFirst ? 1 : 0; i < table.size(); ++i)
        if (!EntryIsVolumeLabel(table[i])) rows.push_back({int(i), EntryRow(table[i])});
    return rows;
}

QString MbText(uint64_t bytes) { return CutDecimals(float(double(bytes) / 1048576.0), 2); }

SpaceFigures MakeSpaceFigures(const VolumeState& v)
{
    SpaceFigures f;
    f.totalBytes = v.TotalBytes;
    // Free bytes are held to the total so that usedBytes cannot wrap below zero.
    f.freeBytes = std::min(v.FreeBytes, v.TotalBytes);
    f.usedBytes = f.totalBytes - f.freeBytes;
    f.usedBytesText = QString::number(f.usedBytes);
    f.freeBytesText = QString::number(f.freeBytes);
    f.totalBytesText = QString::number(f.totalBytes);
    f.usedMbText = MbText(f.usedBytes);
    f.freeMbText = MbText(f.freeBytes);
    f.totalMbText = MbText(f.totalBytes);
    // freeBytes * 100 fits: the data area of a FAT32 volume is far below 2^57 bytes.
    f.freeShare = f.totalBytes ? int(f.freeBytes * 100 / f.totalBytes) : 0;
    return f;
}

QString CardExtension(const Name11& name) { return SafePart(CardText(ExtPart(name))); }

QString CardFileName(const Name11& name, bool keepBlanks)
{
    QString base = SafePart(CardText(NamePart(name)));
    QString ext = CardExtension(name);
    QString out;
    if (keepBlanks) {
        out = base + QLatin1Char('.') + ext;
    } else {
        base = TrimTrailingBlanks(base);
        ext = TrimTrailingBlanks(ext);
        // "AB      TXT" gives "AB.TXT", and a blank extension gives just "AB"; with keepBlanks it
        // gives "AB      .TXT".
        out = ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
    }
    // Nothing but dots (or nothing at all) would name this folder or its parent.
    if (out.isEmpty()) return QStringLiteral("_");
    if (std::all_of(out.begin(), out.end(), [](QChar c) { return c == QLatin1Char('.'); }))
        out.fill(QLatin1Char('_'));
    return out;
}

QByteArray DottedName(const Name11& name)
{
    // The raw bytes, neither decoded nor trimmed.
    return NamePart(name).toByteArray() + '.' + ExtPart(name).toByteArray();
}

std::optional<Message> CardMessage(const CardStatus& status)
{
    switch (status.failure) {
    case CardFailure::None: return std::nullopt;
    case CardFailure::NoCard: return PlainMessage(MsgNoCard());
    case CardFailure::InvalidName: return PlainMessage(MsgInvalidFileName);
    case CardFailure::FileNotFound: return PlainMessage(MsgFileNotExist);
    case CardFailure::BrokenChain: return PlainMessage(MsgClusterError);
    case CardFailure::IsDirectory: return PlainMessage(MsgCannotDeleteDir);
    case CardFailure::TargetNotWritable: return PlainMessage(MsgCannotWriteTarget() + status.name);
    }
    // Reached only by a value outside the listed enumerators.
    return std::nullopt;
}

std::vector<Message> CardStepMessages(Appusb& usb, const CardStatus& status)
{
    std::vector<Message> told;
    // The link message comes first, so a lost link is told ahead of the step's own failure.
    if (auto m = LinkMessage(usb.takeStatus())) told.push_back(std::move(*m));
    if (auto m = CardMessage(status)) told.push_back(std::move(*m));
    return told;
}

}  // namespace pelzo
