/*
 * Brings an input file into memory for CHexSource: a non-empty regular file is mapped read-only,
 * anything else is read into the owned vector, and m_bytes spans whichever holds the data. Release
 * drops both, so each open starts empty and a failed one leaves no bytes.
 */
#include "image/HexFile.h"

#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

CHexSource::~CHexSource() {
    Release();
}

void CHexSource::Release() {
    if (m_pMapped)
        munmap(m_pMapped, m_nMapped);
    m_pMapped = nullptr;
    m_nMapped = 0;
    m_owned.clear();
    m_owned.shrink_to_fit();
    m_bytes = {};
}

bool CHexSource::OpenFile(const std::filesystem::path& strPath) {
    Release();
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FailErrno();
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // Kept because close may overwrite errno before FailErrno reads it.
        const int err = errno;
        close(fd);
        errno = err;
        return FailErrno();
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED); // what opening a folder as a file gives on Win32
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        const size_t nSize = static_cast<size_t>(st.st_size);
        // Empty files skip this, as a zero-length mapping is refused; a refused mapping falls
        // through to reading.
        void* p = mmap(nullptr, nSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            // The mapping outlives the descriptor, so it is closed at once.
            close(fd);
            m_pMapped = p;
            m_nMapped = nSize;
            m_bytes = {static_cast<const BYTE*>(p), nSize};
            return true;
        }
    }
    // Pipes, devices and files that cannot be mapped: read to the end.
    BYTE buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            close(fd);
            m_owned.clear();
            errno = err;
            return FailErrno();
        }
        m_owned.insert(m_owned.end(), buffer, buffer + n);
    }
    close(fd);
    m_bytes = m_owned;
    return true;
}
