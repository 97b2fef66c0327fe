/*
 * Registers the compiled-in resources once per process, however often it is called.
 */
#include "ui/app/AppResources.h"

#include <QtGlobal>

void InitAppResources() {
    static const bool s_bDone = [] {
        Q_INIT_RESOURCE(quorvel);
        return true;
    }();
    (void)s_bDone;
}
