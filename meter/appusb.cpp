/*
 * Finds the meter by vendor and product id on the libusb 0.1 buses, holds at most one handle to it
 * and sends vendor control requests through that handle. A request that fails drops the handle and
 * sets a lost flag. takeStatus reports that flag once and clears it, and LinkMessage turns it into
 * the disconnection message. MeterRequest transfers nothing until OpenMeter has succeeded.
 */
#include "meter/appusb.h"

#include <usb.h>

#include <QByteArray>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pelzo {

namespace {

// libusb 0.1 falls back to a read-only open when the device node is not writable, and such a
// handle fails every request. Tell that case apart up front.
bool NodeWritable(const struct usb_bus* bus, const struct usb_device* dev)
{
    const char* root = std::getenv("USB_DEVFS_PATH");
    // Builds the node path from the bus and device names, such as /dev/bus/usb/001/004 for bus
    // "001" and device "004".
    std::string path = root && *root ? root : "/dev/bus/usb";
    path += '/';
    path += bus->dirname;
    path += '/';
    path += dev->filename;
    // Only an EACCES refusal counts as not writable. Any other access error lets usb_open try
    // anyway.
    return ::access(path.c_str(), W_OK) == 0 || errno != EACCES;
}

}  // namespace

std::optional<Message> LinkMessage(LinkStatus status)
{
    if (status == LinkStatus::Lost) return PlainMessage(MsgUsbLost());
    return std::nullopt;
}

Appusb::Appusb(Pause& pause) : pause_(pause) {}

Appusb::~Appusb() { CloseMeter(); }

int Appusb::OpenMeter()
{
    // The buses are scanned again on every open, so a meter plugged in since the last scan is
    // found.
    usb_init();
    usb_find_busses();
    usb_find_devices();

    struct usb_device* found = nullptr;
    struct usb_bus* foundBus = nullptr;
    for (struct usb_bus* bus = usb_get_busses(); bus && !found; bus = bus->next) {
        for (struct usb_device* dev = bus->devices; dev; dev = dev->next) {
            if (dev->descriptor.idVendor == MeterVid && dev->descriptor.idProduct == MeterPid) {
                found = dev;
                foundBus = bus;
                break;
            }
        }
    }
    // Never more than one open handle: the new one replaces the held one.
    CloseMeter();
    // Reset before each attempt, so the flag describes only this open.
    lastOpenDenied_ = false;
    if (!found) return MeterNotFound;
    if (!NodeWritable(foundBus, found)) {
        lastOpenDenied_ = true;
        return MeterOpenFailed;
    }
    // Cleared so that a stale errno is not read as the cause of a refusal.
    errno = 0;
    usb_dev_handle* h = usb_open(found);
    if (!h) {
        lastOpenDenied_ = (errno == EACCES || errno == EPERM);
        return MeterOpenFailed;
    }
    handle_ = h;
    return MeterOpened;
}

void Appusb::CloseMeter()
{
    if (!handle_) return;
    usb_close(handle_);
    handle_ = nullptr;
}

int Appusb::MeterRequest(uint8_t direction, uint8_t request, const RequestBlock& block, std::span<uint8_t> buffer)
{
    if (!handle_) return NoMeterHandle;
    const int r = usb_control_msg(handle_, RequestType(direction), request, BlockValue(block), BlockIndex(block),
                                  reinterpret_cast<char*>(buffer.data()), int(buffer.size()), RequestTimeout);
    // Any negative result, including a timeout after RequestTimeout ms, drops the handle. Later
    // requests return NoMeterHandle until OpenMeter runs again.
    if (r < 0) LoseLink();
    return r;
}

void Appusb::LoseLink()
{
    if (!handle_) return;
    lost_ = true;
    CloseMeter();
}

LinkStatus Appusb::takeStatus()
{
    const LinkStatus s = lost_ ? LinkStatus::Lost : LinkStatus::Kept;
    // Reading the status clears it, so each loss is reported once.
    lost_ = false;
    return s;
}

}  // namespace pelzo
