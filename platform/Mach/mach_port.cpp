#include "mach_types.h"

#include <unistd.h>

ipc_space_t mach_task_self() { return 1; }

kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name) {
  if (task != mach_task_self()) return KERN_INVALID_ARGUMENT;
  if (name == MACH_PORT_NULL) return KERN_INVALID_NAME;
  return close(int(name)) == 0 ? KERN_SUCCESS : KERN_INVALID_NAME;
}
