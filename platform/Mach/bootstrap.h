// Bootstrap service names: a folder of named sockets in the user's runtime folder
// ($LUMIVEX_MACH_DIR, else $XDG_RUNTIME_DIR/lumivex-mach, else /dev/shm/lumivex-mach-<uid>; mode 0700,
// refused when another user owns it or may write in it). Checking in a name binds a socket there to a
// new receive right; looking it up connects to it and answers a send right. Only processes of the same
// user reach the folder, and the service admits only connections of its own user.
#pragma once

#include <Mach/message.h>

extern mach_port_t bootstrap_port;

enum : kern_return_t {
  BOOTSTRAP_SUCCESS = 0,
  BOOTSTRAP_NOT_PRIVILEGED = 1100,
  BOOTSTRAP_NAME_IN_USE = 1101,
  BOOTSTRAP_UNKNOWN_SERVICE = 1102,
  BOOTSTRAP_SERVICE_ACTIVE = 1103,
  BOOTSTRAP_NO_MEMORY = 1105,
};

// A new receive right published under the name; BOOTSTRAP_SERVICE_ACTIVE while a live process holds
// the name, BOOTSTRAP_NOT_PRIVILEGED when the folder may not be used or the name is not a plain name.
// The name is withdrawn when the receive right is destroyed.
kern_return_t bootstrap_check_in(mach_port_t bp, const char* service_name, mach_port_t* service_port);
// A send right to the service published under the name; BOOTSTRAP_UNKNOWN_SERVICE when none is.
kern_return_t bootstrap_look_up(mach_port_t bp, const char* service_name, mach_port_t* service_port);
