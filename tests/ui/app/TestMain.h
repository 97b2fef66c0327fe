// The test classes of ui_app_tests register themselves; main runs the one
// named on the command line (all without a name) in a fresh settings folder.
#pragma once

#include <QObject>
#include <functional>

void RegisterTest(const char* pszName, std::function<QObject*()> create);

#define QUORVEL_UI_TEST(Class)                                                                     \
    static const bool s_registered##Class = [] {                                                   \
        RegisterTest(#Class, [] { return new Class; });                                            \
        return true;                                                                               \
    }()

// Removes every setting, so each test starts as on a first run.
void ResetSettings();
