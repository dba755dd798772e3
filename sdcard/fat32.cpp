/*
 * Reads and changes the root directory of a FAT32 volume on the meter's card, one 512-byte sector
 * at a time, through device_ into the single buffer buf_ that every step shares. MountVolume finds
 * the boot sector, either directly or through the partition table, checks the geometry and fills
 * vol_; listing, deleting and copying need the volume mounted first. walkRoot follows the root
 * cluster chain and hands each short entry to a visitor while buf_ holds that entry's sector,
 * which is why the callers of findEntry read the entry straight from buf_ afterwards. Once a
 * device read or write fails, failed_ stays set and every later read or write returns false at
 * once.
 */
#include "sdcard/fat32.h"

#include <algorithm>
#include <unordered_set>

namespace pelzo {

namespace {

// Little-endian fields, as FAT stores them.
uint16_t Le16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

uint32_t Le32(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

void PutLe32(std::span<uint8_t> b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A boot sector opens with a jump instruction; without one, sector 0 is taken as a partition
// table.
bool IsJump(uint8_t b) { return b == 0xE9 || b == 0xEB; }

// These are the three FSInfo signatures; the free cluster count sits at offset 488 and the
// next-free hint at 492.
constexpr uint32_t FsiLeadSig = 0x41615252;
constexpr uint32_t FsiStrucSig = 0x61417272;
constexpr uint32_t FsiTrailSig = 0xAA550000;
constexpr size_t FsiFreeCountAt = 488;
constexpr size_t FsiNextFreeAt = 492;

// Rounds up: CeilDiv(1025, 512) = 1536 / 512 = 3.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The checksum a long-name entry carries of the short name it belongs to.
uint8_t LongNameChecksum(const Name11& n)
{
    uint8_t sum = 0;
    // Over the 11 name bytes, the sum is rotated right by one bit and then the next byte is added.
    for (uint8_t b : n) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + b);
    return sum;
}

// Offset of the checksum inside a long-name part.
constexpr size_t LongChecksumAt = 13;

}  // namespace

uint16_t EntryCrtTime(const DirEntry& e) { return Le16(e, 14); }
uint16_t EntryCrtDate(const DirEntry& e) { return Le16(e, 16); }
// The high half of the first cluster sits at offset 20 and the low half at 26.
uint32_t EntryFirstCluster(const DirEntry& e) { return (uint32_t(Le16(e, 20)) << 16) | Le16(e, 26); }
uint32_t EntryFileSize(const DirEntry& e) { return Le32(e, 28); }
uint8_t EntryAttr(const DirEntry& e) { return e[11]; }
// Long-name parts carry the bit too, but they never reach the entry table.
bool EntryIsVolumeLabel(const DirEntry& e) { return (EntryAttr(e) & AttrVolumeId) != 0; }

Name11 EntryName(const DirEntry& e)
{
    Name11 n;
    std::copy_n(e.begin(), n.size(), n.begin());
    return n;
}

std::optional<Name11> ShortNameOf(QByteArrayView name)
{
    // The dot is searched for only in the first 12 bytes and may stand at most at index 8.
    // "ABCDEFGHI.TXT", with its dot at 9, has no short form, and neither does a name without a
    // dot.
    const qsizetype dot = name.first(std::min<qsizetype>(name.size(), 12)).indexOf('.');
    if (dot < 0 || dot > 8) return std::nullopt;
    Name11 n;
    n.fill(' ');
    std::copy_n(name.begin(), dot, n.begin());
    const QByteArrayView ext = name.sliced(dot + 1);
    // Extension bytes past the third are dropped; "log1.txt" gives "LOG1    TXT".
    std::copy_n(ext.begin(), std::min<qsizetype>(ext.size(), 3), n.begin() + 8);
    for (uint8_t& b : n)
        if (b >= 'a' && b <= 'z') b = uint8_t(b - 'a' + 'A');
    return n;
}

bool Fat32::read(uint32_t sector)
{
    // After the first failure the device is not touched again, and buf_ keeps whatever it held.
    if (failed_) return false;
    // A failed read must not leave half-trusted bytes behind for the callers.
    if (!device_.readSector(sector, buf_)) failed_ = true;
    return !failed_;
}

bool Fat32::write(uint32_t sector)
{
    if (failed_) return false;
    if (!device_.writeSector(sector, buf_)) failed_ = true;
    return !failed_;
}

int Fat32::MountVolume()
{
    // All volume state is cleared first, so any early return leaves the volume unmounted and the
    // list empty.
    begin();
    mounted_ = false;
    vol_ = {};
    maxCluster_ = 0;
    entries_.clear();
    listCut_ = false;

    if (!read(0)) return MountFailed;
    uint32_t partStart = 0;
    if (!IsJump(buf_[0])) {
        // The partition table needs its 55 AA mark at 510; the first partition's start sector is
        // read from offset 454.
        if (buf_[510] != 0x55 || buf_[511] != 0xAA) return MountFailed;
        partStart = Le32(buf_, 454);
        if (!read(partStart) || !IsJump(buf_[0])) return MountFailed;
    }
    VolumeState v;
    v.PartStart = partStart;
    v.BytesPerSector = Le16(buf_, 11);
    v.SectorsPerCluster = buf_[13];
    v.ReservedSectors = Le16(buf_, 14);
    v.NumFats = buf_[16];
    v.HiddenSectors = Le32(buf_, 28);
    // Small volumes keep their size in the 16-bit field and leave the 32-bit one zero.
    const uint32_t totalSectors = Le32(buf_, 32) != 0 ? Le32(buf_, 32) : Le16(buf_, 19);
    v.FatSize = Le32(buf_, 36);
    v.RootCluster = Le32(buf_, 44);

    // Only geometry this layer can handle safely: whole 512-byte sectors (the only size the
    // meter moves), the boot sector and FSInfo ahead of the FAT, at least one FAT and one
    // cluster, and everything inside the 32-bit sector range.
    if (v.BytesPerSector != SectorSize || v.SectorsPerCluster == 0 || v.ReservedSectors < 2 || v.NumFats == 0 ||
        v.FatSize == 0)
        return MountFailed;
    // For example, 32 reserved sectors and two FATs of 1000 sectors each give 2032 sectors ahead
    // of the data.
    const uint64_t metaSectors = uint64_t(v.ReservedSectors) + uint64_t(v.FatSize) * v.NumFats;
    // The partition must end inside the 32-bit sector range, so every sector number computed later
    // fits a uint32_t.
    if (totalSectors <= metaSectors || uint64_t(partStart) + totalSectors > 0x100000000ull) return MountFailed;
    const uint64_t dataSectors = totalSectors - metaSectors;
    v.ClusterCount = uint32_t(dataSectors / v.SectorsPerCluster);
    if (v.ClusterCount == 0) return MountFailed;
    // The data area follows the FATs of this volume, wherever the hidden-sector field points.
    v.DataStart = uint32_t(partStart + metaSectors);
    v.TotalBytes = dataSectors * v.BytesPerSector;

    vol_ = v;
    // The last cluster the FAT both describes and the volume holds.
    const uint64_t fatEntries = uint64_t(v.FatSize) * (SectorSize / 4);
    // Data clusters are numbered from 2, so ClusterCount + 1 is the last one. A single-sector FAT
    // holds 128 entries and reaches only cluster 127.
    maxCluster_ = uint32_t(std::min<uint64_t>({uint64_t(v.ClusterCount) + 1, fatEntries - 1, FatMask}));

    // GetFsInfo is used here before mounted_ is set, since it does not check mounted_. Only a
    // device failure fails the mount; a bad FSInfo only leaves FreeCountValid false.
    const uint32_t n = GetFsInfo(FsInfoField::FreeCount);
    if (failed_) {
        vol_ = {};
        maxCluster_ = 0;
        return MountFailed;
    }
    if (n <= vol_.ClusterCount) {
        vol_.FreeCountValid = true;
        vol_.FreeBytes = uint64_t(n) * vol_.SectorsPerCluster * vol_.BytesPerSector;
    }
    mounted_ = true;
    return MountOk;
}

uint32_t Fat32::ClusterFirstSector(uint32_t c) const
{
    // Cluster 2 starts the data area: with 8 sectors per cluster, cluster 5 starts 24 sectors
    // after DataStart.
    return uint32_t((uint64_t(c) - 2) * vol_.SectorsPerCluster + vol_.DataStart);
}

std::optional<uint32_t> Fat32::GetFatEntry(uint32_t c)
{
    // Only the FAT's size bounds c, so walkers must check the value returned. Entry c lies 4c
    // bytes into the first FAT: c = 300 is at byte 1200, which is sector +2, offset 176.
    if (!mounted_ || uint64_t(c) >= uint64_t(vol_.FatSize) * (SectorSize / 4)) return std::nullopt;
    const uint32_t at = 4 * c;
    if (!read(vol_.PartStart + vol_.ReservedSectors + at / SectorSize)) return std::nullopt;
    return Le32(buf_, at % SectorSize) & FatMask;
}

bool Fat32::SetFatEntry(uint32_t c, uint32_t value)
{
    // Unlike GetFatEntry, this accepts only clusters that validCluster allows.
    if (!mounted_ || !validCluster(c)) return false;
    const uint32_t at = 4 * c;
    const uint32_t sector = vol_.PartStart + vol_.ReservedSectors + at / SectorSize;
    if (!read(sector)) return false;
    PutLe32(buf_, at % SectorSize, value);
    return write(sector);
}

uint32_t Fat32::GetFsInfo(FsInfoField which)
{
    // FSInfo is sector 1 of the partition; all three signatures must match, or FsInfoInvalid is
    // returned.
    if (!read(vol_.PartStart + 1)) return FsInfoInvalid;
    if (Le32(buf_, 0) != FsiLeadSig || Le32(buf_, 484) != FsiStrucSig || Le32(buf_, 508) != FsiTrailSig)
        return FsInfoInvalid;
    return Le32(buf_, which == FsInfoField::FreeCount ? FsiFreeCountAt : FsiNextFreeAt);
}

bool Fat32::SetFsInfo(FsInfoField which, uint32_t value)
{
    if (!mounted_) return false;
    const uint32_t sector = vol_.PartStart + 1;
    if (!read(sector)) return false;
    if (Le32(buf_, 0) != FsiLeadSig || Le32(buf_, 484) != FsiStrucSig || Le32(buf_, 508) != FsiTrailSig)
        return false;
    PutLe32(buf_, which == FsInfoField::FreeCount ? FsiFreeCountAt : FsiNextFreeAt, value);
    return write(sector);
}

void Fat32::AdjustFreeCount(uint32_t size)
{
    if (!mounted_ || !vol_.FreeCountValid) return;
    // The size is converted to sectors and then clusters: 5000 bytes at 512 bytes a sector is 10
    // sectors, which is 2 clusters of 8 sectors. A size of 0 adds nothing.
    const uint64_t clusters = CeilDiv(CeilDiv(size, vol_.BytesPerSector), vol_.SectorsPerCluster);
    const uint32_t n = GetFsInfo(FsInfoField::FreeCount);
    if (n > vol_.ClusterCount) return;  // unreadable, or no longer a usable count
    // Never more free clusters than the volume has.
    SetFsInfo(FsInfoField::FreeCount, uint32_t(std::min<uint64_t>(n + clusters, vol_.ClusterCount)));
}

Fat32::WalkEnd Fat32::walkRoot(const std::function<bool(uint32_t, int)>& visit)
{
    // seen makes a looping chain end as Broken instead of running forever.
    std::unordered_set<uint32_t> seen;
    uint32_t c = vol_.RootCluster;
    // longRun_ gathers the long-name parts ahead of the next short entry, across sector and
    // cluster borders. A free entry or a visited short entry empties it.
    longRun_.clear();
    for (;;) {
        if (!validCluster(c) || !seen.insert(c).second) return WalkEnd::Broken;
        for (uint32_t s = 0; s < vol_.SectorsPerCluster; ++s) {
            const uint32_t sector = ClusterFirstSector(c) + s;
            if (!read(sector)) return WalkEnd::Failed;
            for (int off = 0; off < SectorSize; off += DirEntrySize) {
                const uint8_t first = buf_[size_t(off)];
                // A first byte of EntryEnd ends the directory even when more clusters follow.
                if (first == EntryEnd) return WalkEnd::EndMarker;
                if (first == EntryFree) {
                    longRun_.clear();
                    continue;
                }
                if (buf_[size_t(off) + 11] == AttrLongName) {
                    longRun_.push_back({sector, off});
                    continue;
                }
                // A true return from the visitor stops the walk with buf_ still holding this
                // sector.
                const bool stop = visit(sector, off);
                if (stop) return WalkEnd::Stopped;
                longRun_.clear();
            }
        }
        const std::optional<uint32_t> next = GetFatEntry(c);
        if (!next) return WalkEnd::Failed;
        if (*next > ChainEndAbove) return WalkEnd::ChainEnd;
        c = *next;  // 0, 1, a cluster outside the volume or one already seen: broken (above)
    }
}

void Fat32::ListRootDir()
{
    begin();
    entries_.clear();
    listCut_ = false;
    if (!mounted_) return;
    const WalkEnd end = walkRoot([this](uint32_t, int off) {
        // Reaching MaxEntries stops at the next entry and marks the list as cut.
        if (entries_.size() == size_t(MaxEntries)) {
            listCut_ = true;
            return true;
        }
        DirEntry e;
        std::copy_n(buf_.begin() + off, DirEntrySize, e.begin());
        entries_.push_back(e);
        return false;
    });
    // Only a broken chain is told here; a failed read has already set failed_.
    if (end == WalkEnd::Broken) fail(CardFailure::BrokenChain);
}

std::optional<EntryRef> Fat32::findEntry(const Name11& name11)
{
    if (!mounted_) return std::nullopt;
    EntryRef found;
    const WalkEnd end = walkRoot([&](uint32_t sector, int off) {
        // The 11 bytes are compared as stored, so a directory or a volume label with that name
        // matches too.
        if (!std::equal(name11.begin(), name11.end(), buf_.begin() + off)) return false;
        found = {sector, off};
        // Copies the long-name parts of the match for freeLongNameParts.
        foundRun_ = longRun_;
        return true;
    });
    switch (end) {
    case WalkEnd::Stopped: return found;
    // Only an EndMarker tells FileNotFound; a failed walk leaves the status to the link.
    case WalkEnd::EndMarker: fail(CardFailure::FileNotFound); break;
    case WalkEnd::Broken: fail(CardFailure::BrokenChain); break;
    case WalkEnd::ChainEnd:
    case WalkEnd::Failed: break;
    }
    return std::nullopt;
}

std::optional<EntryRef> Fat32::FindRootEntry(const Name11& name11)
{
    begin();
    return findEntry(name11);
}

void Fat32::releaseChain(uint32_t f)
{
    std::unordered_set<uint32_t> seen;
    // Each entry of the chain is zeroed in turn. The walk stops at an end mark, an invalid
    // cluster, a cluster seen before, or a failed read or write.
    while (validCluster(f) && seen.insert(f).second) {
        const std::optional<uint32_t> m = GetFatEntry(f);
        if (!m || !SetFatEntry(f, 0)) return;
        if (*m > ChainEndAbove) return;
        f = *m;
    }
}

// Writes the entry's sector (already marked) and frees the long-name parts in front of the entry
// that carry its checksum, so no orphaned long name is left on the card. False when the entry's
// own sector was not written.
bool Fat32::freeLongNameParts(const EntryRef& entry, const Name11& name11)
{
    const uint8_t sum = LongNameChecksum(name11);
    std::vector<EntryRef> elsewhere;
    // Parts in the entry's own sector are freed in buf_, so the single write below covers them as
    // well.
    for (const EntryRef& part : foundRun_) {
        if (part.sector != entry.sector) {
            elsewhere.push_back(part);
        } else if (buf_[size_t(part.offset) + LongChecksumAt] == sum) {
            buf_[size_t(part.offset)] = EntryFree;
        }
    }
    if (!write(entry.sector)) return false;
    // Parts in earlier sectors: each such sector read and written once.
    for (size_t i = 0; i < elsewhere.size();) {
        const uint32_t sector = elsewhere[i].sector;
        // From here the entry itself is already free, so a failure still returns true and failed_
        // carries the error.
        if (!read(sector)) return true;
        bool changed = false;
        // foundRun_ is in walk order, so the parts of one sector are adjacent; each sector is read
        // once.
        for (; i < elsewhere.size() && elsewhere[i].sector == sector; ++i) {
            const size_t off = size_t(elsewhere[i].offset);
            // buf_ was read again, so kind and checksum are checked once more before a part is
            // freed.
            if (buf_[off + 11] == AttrLongName && buf_[off + LongChecksumAt] == sum) {
                buf_[off] = EntryFree;
                changed = true;
            }
        }
        if (changed && !write(sector)) return true;
    }
    return true;
}

bool Fat32::DeleteCardFile(const Name11& name11)
{
    begin();
    // Left in buf_ is the sector holding the entry, which is changed in place below.
    const std::optional<EntryRef> at = findEntry(name11);
    if (!at) return false;
    DirEntry e;
    std::copy_n(buf_.begin() + at->offset, DirEntrySize, e.begin());
    // Releasing a directory's own clusters would strand everything inside it.
    if (EntryAttr(e) & AttrDirectory) {
        fail(CardFailure::IsDirectory);
        return false;
    }
    const uint32_t first = EntryFirstCluster(e);
    // The entry is marked free first and the FAT is changed last, so an interruption leaves lost
    // clusters rather than an entry pointing at freed ones.
    buf_[size_t(at->offset)] = EntryFree;
    if (!freeLongNameParts(*at, name11)) return false;
    if (failed_) return true;  // the entry is free; an earlier long-name part may be left
    // An invalid first cluster, such as 0 for an empty file, has nothing to release.
    if (!validCluster(first)) return true;  // nothing allocated: FSInfo and FAT stay as they are
    AdjustFreeCount(EntryFileSize(e));
    if (failed_) return true;
    const uint32_t nextFree = GetFsInfo(FsInfoField::NextFree);
    if (failed_) return true;
    // The next-free hint is moved back so that it is never past the freed chain's first cluster.
    if (first < nextFree) SetFsInfo(FsInfoField::NextFree, first);
    if (failed_) return true;
    releaseChain(first);
    return true;
}

bool ShortName(QByteArray& name)
{
    const std::optional<Name11> n = ShortNameOf(name);
    // The sense is inverted: true means the name has no short form, and the name is left as it
    // was.
    if (!n) return true;
    name = QByteArray(reinterpret_cast<const char*>(n->data()), qsizetype(n->size()));
    return false;
}

int Fat32::CopyCardFile(QByteArray name, QIODevice& out, const CopyProgress& progress)
{
    begin();
    complete_ = false;
    // True here means the name is invalid.
    if (ShortName(name)) {
        fail(CardFailure::InvalidName);
        return CopyInvalidName;
    }
    Name11 name11;
    std::copy_n(name.begin(), name11.size(), name11.begin());
    return CopyCardEntry(name11, out, progress);
}

int Fat32::CopyCardEntry(const Name11& name11, QIODevice& out, const CopyProgress& progress)
{
    begin();
    complete_ = false;
    const std::optional<EntryRef> at = findEntry(name11);
    // A name that is not found returns CopyEnded with the status set and complete_ false, so
    // complete() tells the difference.
    if (!at) return failed_ ? CopyTransferFailed : CopyEnded;
    DirEntry e;
    std::copy_n(buf_.begin() + at->offset, DirEntrySize, e.begin());

    const uint64_t size = EntryFileSize(e);
    uint64_t written = 0;
    qint64 outPos = out.pos();  // OutPos
    // progress is called with 0 first and then after each sector; a 1300-byte file arrives as 512,
    // 512 and 276 bytes.
    if (progress) progress(0, size);
    std::unordered_set<uint32_t> seen;
    uint32_t f = EntryFirstCluster(e);
    while (written < size) {
        // The chain must hold the file's bytes: a cluster outside the volume, a reserved value,
        // an end mark before the last byte or a loop is a broken chain.
        if (!validCluster(f) || !seen.insert(f).second) {
            fail(CardFailure::BrokenChain);
            return CopyEnded;
        }
        for (uint32_t s = 0; s < vol_.SectorsPerCluster && written < size; ++s) {
            if (!read(ClusterFirstSector(f) + s)) return CopyTransferFailed;
            const qint64 n = qint64(std::min<uint64_t>(SectorSize, size - written));
            // Each write seeks to outPos first, so the copy lands from the device's starting
            // position on, whatever moved it meanwhile.
            if (!out.seek(outPos) || out.write(reinterpret_cast<const char*>(buf_.data()), n) != n)
                return CopyTargetFailed;
            outPos += n;
            written += uint64_t(n);
            if (progress) progress(written, size);
        }
        // Stops without a FAT lookup once the last byte is in, so the mark after the last cluster
        // is never read.
        if (written == size) break;
        const std::optional<uint32_t> next = GetFatEntry(f);
        if (!next) return CopyTransferFailed;
        // The next cluster is checked at the top of the loop: an end mark or a loop before the
        // last byte is a broken chain.
        f = *next;
    }
    // Set only here, after every byte of the file has been written.
    complete_ = true;
    return CopyEnded;
}

}  // namespace pelzo
