#include "app/program_entry.h"
#include "app/signal_watch.h"
#include "app/velmaris_application.h"

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask.
    blockTerminationSignals();
    VelmarisApplication app(argc, argv);
    return runVelmaris(app);
}
