// The service table: how each component type is created and destroyed.
#pragma once

#include "qarnix/types.h"

namespace qarnix::sdk {

struct ServiceEntry {
    QarnixComponentType type;
    void* (*create)();         // returns the interface pointer; null while the service is not built
    void (*destroy)(void* service);  // shuts the service down (if it has such an operation) and deletes it
};

// The entry of a type; null for a type outside the table.
const ServiceEntry* FindService(QarnixComponentType type);

// Destroys the singleton of a type, if any, and clears its slot.
void DestroySingleton(QarnixComponentType type);

}  // namespace qarnix::sdk
