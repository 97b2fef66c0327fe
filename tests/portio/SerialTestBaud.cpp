// The pty's output rate as the kernel keeps it. termios2 needs the kernel's
// own header, which cannot share a file with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned TestTtyOutputRate(int fd) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return 0;
    return tio.c_ospeed;
}
