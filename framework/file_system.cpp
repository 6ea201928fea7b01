// Buffered binary file reading that knows the file's size, so callers can bound every read.
#include "framework/file_system.h"

#include <sys/stat.h>

#include <mutex>

namespace qarnix::framework {
namespace {
// Opens regular files for buffered binary reading and records their size at open, so ReadExact and
// Skip refuse a request that would pass the end before touching the stream. ReadWholeFile sizes
// its vector from that size and fills it with one exact read. The model directory is a
// process-wide string guarded by one mutex.
std::mutex g_directoryMutex;
std::string g_modelDirectory;
}  // namespace

std::unique_ptr<File> File::Open(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return nullptr;
    struct stat info {};
    // Directories and other non-regular files are refused, so Size is always a regular file's
    // length.
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return std::unique_ptr<File>(new File(stream, static_cast<uint64_t>(info.st_size)));
}

File::~File() { std::fclose(stream_); }

size_t File::Read(void* out, size_t bytes) {
    if (bytes == 0 || !out) return 0;
    const size_t got = std::fread(out, 1, bytes, stream_);
    position_ += got;
    return got;
}

bool File::ReadExact(void* out, size_t bytes) {
    if (bytes > Remaining()) return false;
    return Read(out, bytes) == bytes;
}

bool File::Skip(uint64_t bytes) {
    if (bytes > Remaining()) return false;
    if (std::fseek(stream_, static_cast<long>(position_ + bytes), SEEK_SET) != 0) return false;
    position_ += bytes;
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    auto file = File::Open(path);
    if (!file || !out) return false;
    // An empty file yields an empty vector and true, since a 0-byte ReadExact passes both of its
    // checks.
    out->resize(file->Size());
    return file->ReadExact(out->data(), out->size());
}

void SetModelDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(g_directoryMutex);
    g_modelDirectory = directory;
}

std::string ModelDirectory() {
    std::lock_guard<std::mutex> lock(g_directoryMutex);
    return g_modelDirectory;
}

}  // namespace qarnix::framework
