// The other process of the Mach tests.
//   serve NAME N [FDS] checks NAME in, answers N requests (each with its id + 100 and the request's
//                      first descriptor sent back), prints "ready" first; with FDS, may open that many
//                      descriptors at most
//   crowd NAME COUNT   connects to NAME COUNT times and never sends anything; prints "connected" and
//                      exits when its input ends
//   call NAME ID       looks NAME up, sends a request with id ID and waits 2 s for the reply, prints
//                      the reply id or the error
//   hold NAME          checks NAME in, prints "ready" and exits (leaving the name behind) when its
//                      input ends
#include <Mach/mach.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Request {
  mach_msg_header_t header;
  mach_msg_body_t body;
  mach_msg_port_descriptor_t port;
  uint64_t value;
  mach_msg_trailer_t trailer;
};

int Serve(const char* name, int count) {
  mach_port_t service = MACH_PORT_NULL;
  if (bootstrap_check_in(bootstrap_port, name, &service) != KERN_SUCCESS) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < count; ++i) {
    Request request{};
    if (mach_msg(&request.header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof request, service, 10000, 0) !=
        MACH_MSG_SUCCESS)
      return 3;
    Request reply{};
    reply.header.msgh_bits = MACH_MSGH_BITS(MACH_MSGH_BITS_REMOTE(request.header.msgh_bits), 0) | MACH_MSGH_BITS_COMPLEX;
    reply.header.msgh_remote_port = request.header.msgh_remote_port;
    reply.header.msgh_id = request.header.msgh_id + 100;
    reply.body.msgh_descriptor_count = 1;
    reply.port.name = request.port.name;
    reply.port.disposition = MACH_MSG_TYPE_MOVE_SEND;
    reply.value = request.value;
    if (mach_msg(&reply.header, MACH_SEND_MSG | MACH_SEND_TIMEOUT, offsetof(Request, trailer), 0, 0, 1000, 0) !=
        MACH_MSG_SUCCESS)
      return 4;
  }
  return 0;
}

int Call(const char* name, int id) {
  mach_port_t service = MACH_PORT_NULL;
  if (kern_return_t r = bootstrap_look_up(bootstrap_port, name, &service); r != KERN_SUCCESS) {
    std::printf("lookup %d\n", r);
    return 0;
  }
  Request request{};
  request.header.msgh_bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE);
  request.header.msgh_remote_port = service;
  request.header.msgh_local_port = mig_get_reply_port();
  request.header.msgh_id = id;
  const mach_msg_return_t r =
      mach_msg(&request.header, MACH_SEND_MSG | MACH_RCV_MSG | MACH_SEND_TIMEOUT | MACH_RCV_TIMEOUT,
               offsetof(Request, port), sizeof request, request.header.msgh_local_port, 2000, 0);
  if (r != MACH_MSG_SUCCESS)
    std::printf("error %x\n", unsigned(r));
  else
    std::printf("reply %d\n", request.header.msgh_id);
  return 0;
}

int Crowd(const char* name, int count) {
  for (int i = 0; i < count; ++i) {
    mach_port_t connection = MACH_PORT_NULL;
    if (bootstrap_look_up(bootstrap_port, name, &connection) != KERN_SUCCESS) return 2;
  }
  std::printf("connected\n");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "serve") == 0) {
    rlimit usual{};
    getrlimit(RLIMIT_NOFILE, &usual);
    if (argc == 5) {
      rlimit limit = usual;
      limit.rlim_cur = rlim_t(std::atoi(argv[4]));
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 5;
    }
    const int result = Serve(argv[2], std::atoi(argv[3]));
    setrlimit(RLIMIT_NOFILE, &usual);  // what runs at exit (a leak check) may need descriptors
    return result;
  }
  if (argc == 4 && std::strcmp(argv[1], "crowd") == 0) return Crowd(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::strcmp(argv[1], "call") == 0) return Call(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
    mach_port_t service = MACH_PORT_NULL;
    if (bootstrap_check_in(bootstrap_port, argv[2], &service) != KERN_SUCCESS) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    _exit(0);
  }
  return 1;
}
