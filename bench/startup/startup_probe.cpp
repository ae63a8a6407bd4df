// Zema as the start-up benchmark runs it: the real program, which prints "shown <lines>" once
// its sales window is up with the open sale loaded (the show loads it).
#include "register/ui/form_main.h"
#include "register/ui/run_till.h"

#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv) {
    zema::TillStart start;
    start.shown = [](zema::Form_Main& form) {
        QTimer::singleShot(0, &form, [&form] {
            std::printf("shown %d\n", form.ui.lvCart->topLevelItemCount());
            std::fflush(stdout);
        });
    };
    return zema::runTill(argc, argv, start);
}
