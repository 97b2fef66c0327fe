// The serial device listing over a made-up sysfs tree laid out as the kernel
// lays out /sys/class/tty and /sys/devices.
#include "portio/SerialPortList.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each test builds a throwaway tree under a fresh mkdtemp folder. ClassDir plays the tty class
// folder and is the path handed to ListSerialPorts.
class SerialPortListTest : public testing::Test {
protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/quorvel-sysfs-XXXXXX";
        // mkdtemp overwrites the X characters in place, so szTemplate holds the created folder's
        // path afterwards.
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_root = szTemplate;
        fs::create_directories(ClassDir());
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path ClassDir() const { return m_root / "class" / "tty"; }

    static void Write(const fs::path& path, const std::string& strText) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << strText << '\n';
    }
    // A tty entry whose device link points at devices/<strDevice>, with its
    // driver link; strDevice empty: a virtual tty without a device.
    void AddTty(const std::string& strName, const std::string& strDevice,
                const std::string& strDriver = "") {
        fs::path tty = m_root / "devices" / "virtual" / "tty" / strName;
        fs::create_directories(tty);
        if (!strDevice.empty()) {
            fs::path device = m_root / "devices" / strDevice;
            fs::create_directories(device);
            // The device link is an absolute path inside the temporary root.
            fs::create_directory_symlink(device, tty / "device");
            if (!strDriver.empty()) {
                fs::path driver = m_root / "bus" / "drivers" / strDriver;
                fs::create_directories(driver);
                // The driver link hangs off the device folder, not the tty entry. The expected
                // strDriver values match the last part of the driver link's target.
                fs::create_directory_symlink(driver, device / "driver");
            }
        }
        // The class entry is a symlink to the tty folder, so writes through ClassDir()/name land
        // in devices/virtual/tty/name.
        fs::create_directory_symlink(tty, ClassDir() / strName);
    }

    fs::path m_root;
};

TEST_F(SerialPortListTest, ListsRealPortsWithTheirUsbDetailsInNaturalOrder) {
    AddTty("tty1", "");    // a virtual console
    AddTty("console", ""); // no device either
    AddTty("ttyS0", "pnp/00:00", "serial8250");
    Write(ClassDir() / "ttyS0" / "type", "4");
    AddTty("ttyS1", "platform/serial8250", "serial8250"); // reserved, no UART
    // A type of 0 marks a reserved port with no UART: ttyS1 is left out, while ttyS0 with type 4
    // is kept.
    Write(ClassDir() / "ttyS1" / "type", "0");
    // USB adapters: the ids sit on the USB device, two levels above the tty's
    // interface.
    AddTty("ttyUSB10", "usb1/1-2/1-2:1.0/ttyUSB10", "ftdi_sio");
    // The ids sit on devices/usb1/1-2, two levels above the 1-2:1.0/ttyUSB10 folder that the
    // device link points at.
    Write(m_root / "devices/usb1/1-2/idVendor", "0403");
    Write(m_root / "devices/usb1/1-2/idProduct", "6001");
    Write(m_root / "devices/usb1/1-2/manufacturer", "FTDI");
    Write(m_root / "devices/usb1/1-2/product", "FT232R USB UART \xc2\xb5");
    AddTty("ttyUSB2", "usb1/1-3/1-3:1.0/ttyUSB2", "cp210x");
    Write(m_root / "devices/usb1/1-3/idVendor", "10c4");
    Write(m_root / "devices/usb1/1-3/idProduct", "ea60");

    std::vector<_SERIALPORTINFO> ports;
    ASSERT_TRUE(ListSerialPorts(ports, ClassDir().string()));
    // Three remain: tty1 and console have no device link, and ttyS1 has type 0.
    ASSERT_EQ(ports.size(), 3u);

    EXPECT_EQ(ports[0].strPath, L"/dev/ttyS0");
    EXPECT_EQ(ports[0].strDriver, L"serial8250");
    EXPECT_FALSE(ports[0].bUsb);

    // Natural order puts ttyUSB2 before ttyUSB10, where plain text order would not.
    EXPECT_EQ(ports[1].strPath, L"/dev/ttyUSB2");
    EXPECT_TRUE(ports[1].bUsb);
    EXPECT_EQ(ports[1].wVid, 0x10c4);
    EXPECT_EQ(ports[1].wPid, 0xea60);
    // Without manufacturer or product files the description is empty. ports[2] joins both with one
    // space, and its UTF-8 product bytes come back as one wide character.
    EXPECT_EQ(ports[1].strDescription, L"");

    EXPECT_EQ(ports[2].strPath, L"/dev/ttyUSB10");
    EXPECT_EQ(ports[2].strDriver, L"ftdi_sio");
    EXPECT_EQ(ports[2].wVid, 0x0403);
    EXPECT_EQ(ports[2].wPid, 0x6001);
    EXPECT_EQ(ports[2].strDescription, L"FTDI FT232R USB UART \u00b5");
}

TEST_F(SerialPortListTest, NoDevicesIsAnEmptyListAndAMissingFolderAnError) {
    AddTty("tty0", "");
    // The vector starts with one element, so this shows that a successful listing replaces earlier
    // contents.
    std::vector<_SERIALPORTINFO> ports(1);
    ASSERT_TRUE(ListSerialPorts(ports, ClassDir().string()));
    EXPECT_TRUE(ports.empty());

    // An existing class folder with no devices succeeds, but one that does not exist fails and
    // sets the last error.
    EXPECT_FALSE(ListSerialPorts(ports, (m_root / "nothing").string()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
