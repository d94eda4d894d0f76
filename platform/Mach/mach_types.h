// Mach scalar types and the few port calls other stand-ins need.
//
// Ports on Linux: a port name is a file descriptor of this process (a surface's shared memory, a
// Unix-domain socket). Handing a port to another process sends the descriptor (SCM_RIGHTS);
// deallocating a send right closes the descriptor. MACH_PORT_NULL is 0, so port-making calls never
// answer descriptor 0.
#pragma once

#include <cstdint>

typedef int kern_return_t;
typedef unsigned int mach_port_t;
typedef mach_port_t mach_port_name_t;
typedef mach_port_t ipc_space_t;

enum : kern_return_t {
  KERN_SUCCESS = 0,
  KERN_INVALID_ADDRESS = 1,
  KERN_INVALID_ARGUMENT = 4,
  KERN_FAILURE = 5,
  KERN_RESOURCE_SHORTAGE = 6,
  KERN_INVALID_NAME = 15,
  KERN_INVALID_RIGHT = 17,
  KERN_INVALID_VALUE = 18,
};

constexpr mach_port_t MACH_PORT_NULL = 0;

// The calling task's own name space.
ipc_space_t mach_task_self();
// Gives up one reference of the send right named by `name`: closes its descriptor with the last one
// (<Mach/message.h> has the receive rights).
kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name);
