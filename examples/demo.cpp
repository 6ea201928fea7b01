// The Qarnix demo: what an application does with the runtime.
#include <cstdio>

#include "qarnix/qarnix.h"

int main() {
    std::printf("Qarnix SDK %s\n", qarnix::kSdkVersion);
    return 0;
}
