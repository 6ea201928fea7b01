// Files for reading (size, read, seek) and the directory models are looked up in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qarnix::framework {

class File {
public:
    // Opens for binary reading; others may read the file at the same time. Null if missing.
    static std::unique_ptr<File> Open(const std::string& path);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    uint64_t Size() const { return size_; }
    uint64_t Position() const { return position_; }
    uint64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
    size_t Read(void* out, size_t bytes);        // bytes actually read
    bool ReadExact(void* out, size_t bytes);     // false if fewer bytes are left
    bool Skip(uint64_t bytes);                   // false if it would pass the end

private:
    File(std::FILE* stream, uint64_t size) : stream_(stream), size_(size) {}
    std::FILE* stream_;
    uint64_t size_;
    uint64_t position_ = 0;
};

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);

// Where hardware models are looked up; set by the user interface before it loads one.
void SetModelDirectory(const std::string& directory);
std::string ModelDirectory();

}  // namespace qarnix::framework
