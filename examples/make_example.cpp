// Writes the demo application image: make_example OUT.hex
#include "ExampleImage.h"

#include "image/HexWriter.h"
#include "platform/LastError.h"

#include <cstdio>

// Fills the demo image and writes it as Intel HEX to the one argument; exits 2 on a wrong argument
// count, 1 with the system's error text when writing fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example OUT.hex\n");
        return 2;
    }
    CHexFile hex;
    BuildExampleImage(hex);
    if (!WriteHexFile(hex, argv[1])) {
        std::fprintf(stderr, "%s: %ls\n", argv[1], ErrorMessage(GetLastError()).c_str());
        return 1;
    }
    return 0;
}
