// termios serial ports and by-id discovery.
#include "platform/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qarnix::platform {

namespace {

// Maps a baud rate to its termios speed constant. Any rate not listed here falls back to B115200,
// so 14400 gives B115200 and Configure raises no error for it.
speed_t SpeedOf(uint32_t baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B115200;
    }
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

namespace {

// Opens without becoming the controlling terminal and without blocking. Anything that is not a
// terminal is closed again, with errno set to ENOTTY so the caller sees why.
int OpenTerminal(const std::string& devicePath) {
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!isatty(fd)) {
        close(fd);
        errno = ENOTTY;
        return -1;
    }
    ioctl(fd, TIOCEXCL);  // no second opener, like an unshared port
    return fd;
}

}  // namespace

// Close runs first, so a second Open does not keep the earlier descriptors. The wake-up eventfd is
// made only after the device has opened.
bool SerialPort::Open(const std::string& devicePath) {
    Close();
    fd_ = OpenTerminal(devicePath);
    if (fd_ < 0) return false;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return true;
}

// Unlike Open, this does not call Close. Only the device descriptor is replaced, and the stored
// settings_ are applied again. It is false when either the open or the configuration fails.
bool SerialPort::Reopen(const std::string& devicePath) {
    if (fd_ >= 0) close(fd_);
    fd_ = OpenTerminal(devicePath);
    return fd_ >= 0 && Configure(settings_);
}

bool SerialPort::Configure(const SerialSettings& settings) {
    if (fd_ < 0) return false;
    // settings_ is stored before any call that can fail, so a later Reopen applies these settings
    // even if applying them here fails.
    settings_ = settings;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // cfmakeraw already chose 8 data bits. Clearing these flags adds one stop bit, no parity and
    // no hardware handshake.
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // With software flow control off, the driver does not act on the start and stop characters
    // stored just below.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VSTART] = settings.xonChar;
    t.c_cc[VSTOP] = settings.xoffChar;
    t.c_cc[VMIN] = 0;  // time-outs are done with poll
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedOf(settings.baud));
    cfsetospeed(&t, SpeedOf(settings.baud));
    return tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool SerialPort::Write(const uint8_t* data, size_t size) {
    if (fd_ < 0) return false;
    // The budget bounds each wait for room, not the whole write. With the defaults and 100 bytes
    // it is 200 + 10 × 100 = 1200 ms per poll.
    const int budgetMs = int(settings_.writeConstantMs + settings_.writePerByteMs * size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd_, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // A full output queue (EAGAIN), EINTR or a zero-byte write falls through to wait for
        // POLLOUT. Any other error ends the write with false.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, budgetMs) <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
    }
    return true;
}

long SerialPort::Read(uint8_t* data, size_t size) {
    if (fd_ < 0) return -1;
    // With the defaults, a 64-byte read waits up to 200 + 10 × 64 = 840 ms. The eventfd is polled
    // as a second descriptor only when it exists.
    const int budgetMs = int(settings_.readConstantMs + settings_.readPerByteMs * size);
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = poll(p, wakeFd_ >= 0 ? 2 : 1, budgetMs);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    // A time-out, or an eventfd wake-up with no device event, returns 0. The eventfd is never
    // read, so it stays signalled and later polls return at once.
    if (ready == 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return 0;
    // VMIN and VTIME are 0 and the descriptor is non-blocking, so read returns what is queued
    // without waiting. A hang-up reads 0 bytes and ends as −1.
    const ssize_t n = read(fd_, data, size);
    if (n > 0) return long(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return -1;  // hang-up or error
}

void SerialPort::Drain() {
    if (fd_ >= 0) tcdrain(fd_);
}

void SerialPort::Purge() {
    if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

void SerialPort::InterruptReads() {
    if (wakeFd_ >= 0) eventfd_write(wakeFd_, 1);
}

void SerialPort::Close() {
    if (fd_ >= 0) close(fd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    // Both descriptors go back to −1, so repeated Close calls, including the destructor's, close
    // nothing twice.
    fd_ = wakeFd_ = -1;
}

std::string SerialDevicePath(const std::string& portName) {
    // "ttyUSB0" becomes "/dev/ttyUSB0". The empty string and any name containing a '/', such as
    // "/dev/ttyS1", come back unchanged.
    if (portName.empty() || portName.find('/') != std::string::npos) return portName;
    return "/dev/" + portName;
}

std::string FindSerialDeviceById(const std::string& fragment, const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return {};
    std::vector<std::string> matches;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.find(fragment) != std::string::npos) matches.push_back(name);
    }
    closedir(dir);
    if (matches.empty()) return {};
    // Sorting makes the pick independent of readdir's order. An empty fragment matches every
    // entry.
    std::sort(matches.begin(), matches.end());
    // A '/' is inserted only when directory lacks a trailing one, so "/dev/serial/by-id" and
    // "/dev/serial/by-id/" give the same path.
    return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + matches.front();
}

}  // namespace qarnix::platform
