// Mach messages on Linux.
//
// A receive right is a port set of Unix-domain SEQPACKET connections gathered by an epoll descriptor:
// its name is that descriptor, so a run loop can watch it. A send right is one connection's sending
// end; every send right made from a receive right shares one connection, so a process that is handed
// the same port twice gets the same name back (with one more user reference). A send-once right (the
// reply right of a request) is a connection of its own: when it is destroyed unused, its receiver gets
// a send-once notification (id MACH_NOTIFY_SEND_ONCE) instead of the reply. A send right whose receiver
// is gone is dead: sending to it fails with MACH_SEND_INVALID_DEST and the dead-name observer hears of
// it. Rights travel with a message as descriptors (SCM_RIGHTS); a surface's port is its memory file.
//
// Messages keep Mach's layout (header, body with port descriptors, inline data), at most
// MACH_MSG_SIZE_MAX bytes. Every send and every receive may carry a time limit.
#pragma once

#include <Mach/mach_types.h>

#include <cstdint>

typedef uint32_t mach_msg_bits_t;
typedef uint32_t mach_msg_size_t;
typedef int32_t mach_msg_id_t;
typedef uint32_t mach_msg_type_name_t;
typedef uint32_t mach_msg_descriptor_type_t;
typedef uint32_t mach_msg_option_t;
typedef uint32_t mach_msg_timeout_t;
typedef kern_return_t mach_msg_return_t;
typedef uint32_t mach_port_right_t;
typedef uint32_t mach_msg_type_number_t;

struct mach_msg_header_t {
  mach_msg_bits_t msgh_bits;
  mach_msg_size_t msgh_size;
  mach_port_t msgh_remote_port;
  mach_port_t msgh_local_port;
  uint32_t msgh_voucher_port;  // "reserved", always 0
  mach_msg_id_t msgh_id;
};
static_assert(sizeof(mach_msg_header_t) == 24);

struct mach_msg_body_t {
  uint32_t msgh_descriptor_count;
};

#pragma pack(push, 4)
struct mach_msg_port_descriptor_t {
  mach_port_t name;
  uint32_t pad1;
  uint16_t pad2;
  uint8_t disposition;
  uint8_t type;
};
#pragma pack(pop)
static_assert(sizeof(mach_msg_port_descriptor_t) == 12);

struct mach_msg_trailer_t {
  uint32_t msgh_trailer_type;
  uint32_t msgh_trailer_size;
};

// Rights and dispositions.
enum : mach_msg_type_name_t {
  MACH_MSG_TYPE_MOVE_RECEIVE = 16,
  MACH_MSG_TYPE_MOVE_SEND = 17,
  MACH_MSG_TYPE_MOVE_SEND_ONCE = 18,
  MACH_MSG_TYPE_COPY_SEND = 19,
  MACH_MSG_TYPE_MAKE_SEND = 20,
  MACH_MSG_TYPE_MAKE_SEND_ONCE = 21,
  MACH_MSG_TYPE_PORT_RECEIVE = MACH_MSG_TYPE_MOVE_RECEIVE,
  MACH_MSG_TYPE_PORT_SEND = MACH_MSG_TYPE_MOVE_SEND,
  MACH_MSG_TYPE_PORT_SEND_ONCE = MACH_MSG_TYPE_MOVE_SEND_ONCE,
};
enum : mach_msg_descriptor_type_t { MACH_MSG_PORT_DESCRIPTOR = 0 };
enum : mach_port_right_t { MACH_PORT_RIGHT_SEND = 0, MACH_PORT_RIGHT_RECEIVE = 1 };

constexpr mach_msg_bits_t MACH_MSGH_BITS_COMPLEX = 0x80000000u;
constexpr mach_msg_bits_t MACH_MSGH_BITS(mach_msg_bits_t remote, mach_msg_bits_t local) { return remote | (local << 8); }
constexpr mach_msg_bits_t MACH_MSGH_BITS_REMOTE(mach_msg_bits_t bits) { return bits & 0xff; }
constexpr mach_msg_bits_t MACH_MSGH_BITS_LOCAL(mach_msg_bits_t bits) { return (bits >> 8) & 0xff; }

constexpr mach_msg_size_t MACH_MSG_SIZE_MAX = 64 * 1024;
constexpr mach_msg_id_t MACH_NOTIFY_SEND_ONCE = 71;
constexpr mach_msg_timeout_t MACH_MSG_TIMEOUT_NONE = 0;

// mach_msg options.
enum : mach_msg_option_t {
  MACH_MSG_OPTION_NONE = 0,
  MACH_SEND_MSG = 0x1,
  MACH_RCV_MSG = 0x2,
  MACH_SEND_TIMEOUT = 0x10,
  MACH_RCV_TIMEOUT = 0x100,
};

// mach_msg answers.
enum : mach_msg_return_t {
  MACH_MSG_SUCCESS = 0,
  MACH_SEND_INVALID_DATA = 0x10000002,
  MACH_SEND_INVALID_DEST = 0x10000003,
  MACH_SEND_TIMED_OUT = 0x10000004,
  MACH_SEND_MSG_TOO_SMALL = 0x10000008,
  MACH_SEND_INVALID_REPLY = 0x10000009,
  MACH_SEND_INVALID_RIGHT = 0x1000000a,
  MACH_SEND_NO_BUFFER = 0x1000000d,
  MACH_SEND_TOO_LARGE = 0x1000000e,
  MACH_SEND_INVALID_TYPE = 0x1000000f,
  MACH_SEND_INVALID_HEADER = 0x10000010,
  MACH_RCV_INVALID_NAME = 0x10004002,
  MACH_RCV_TIMED_OUT = 0x10004003,
  MACH_RCV_TOO_LARGE = 0x10004004,
  MACH_RCV_PORT_DIED = 0x10004009,
};

// Sends `msg` (send_size bytes) and/or receives into it (at most rcv_size bytes, trailer included) on
// the receive right rcv_name; with MACH_SEND_TIMEOUT / MACH_RCV_TIMEOUT each step waits at most
// `timeout` milliseconds. A received message's msgh_remote_port is its reply right (or null),
// msgh_local_port the receive right, and every right it carries is the receiver's to deallocate.
mach_msg_return_t mach_msg(mach_msg_header_t* msg, mach_msg_option_t option, mach_msg_size_t send_size,
                           mach_msg_size_t rcv_size, mach_port_name_t rcv_name, mach_msg_timeout_t timeout,
                           mach_port_name_t notify);

// Destroys the rights a received message carries (its reply right and its port descriptors).
void mach_msg_destroy(mach_msg_header_t* msg);

// A new receive right (right must be MACH_PORT_RIGHT_RECEIVE).
kern_return_t mach_port_allocate(ipc_space_t task, mach_port_right_t right, mach_port_name_t* name);
// Destroys a receive right (delta -1 on MACH_PORT_RIGHT_RECEIVE) or drops send-right references.
kern_return_t mach_port_mod_refs(ipc_space_t task, mach_port_name_t name, mach_port_right_t right, int delta);
// Destroys whatever right the name denotes.
kern_return_t mach_port_destroy(ipc_space_t task, mach_port_name_t name);

// The calling thread's reply port for request-reply calls, made on first use.
mach_port_t mig_get_reply_port();
// Destroys the thread's reply port after a failed call (a late reply must not meet the next request).
void mig_dealloc_reply_port(mach_port_t reply_port);
void mig_put_reply_port(mach_port_t reply_port);

// The byte order and representation tags that follow the descriptors of every request and reply.
struct NDR_record_t {
  uint8_t mig_vers;
  uint8_t if_vers;
  uint8_t reserved1;
  uint8_t mig_encoding;
  uint8_t int_rep;
  uint8_t char_rep;
  uint8_t float_rep;
  uint8_t reserved2;
};
static_assert(sizeof(NDR_record_t) == 8);
constexpr uint8_t NDR_INT_LITTLE_ENDIAN = 1;
extern const NDR_record_t NDR_record;  // this machine's: little-endian

enum : kern_return_t {
  MIG_TYPE_ERROR = -300,
  MIG_REPLY_MISMATCH = -301,
  MIG_BAD_ID = -303,
  MIG_BAD_ARGUMENTS = -304,
  MIG_SERVER_DIED = -308,
};
