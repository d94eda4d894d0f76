/*
 * Turns ALSA sequencer events into plain MIDI bytes and bytes into events, over one non-blocking
 * sequencer handle. Everything starts with Open, which makes the handles the other methods rely
 * on. Outgoing bytes go through the encoder in Send, under a lock; incoming events are read by
 * Drain, which uses the decoder without a lock and so belongs to one thread at a time. ListPorts
 * shows what other programs offer, and the announce port made in Open lets Drain report that this
 * set has changed.
 */
#include "MIDISequencer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace CoreMIDI {

// Kept out of the header so that users of the class need no ALSA types. The destructor accepts
// null in any of the three pointers, which is how an Open that fails halfway leaves them.
struct MIDISequencer::Handles {
  snd_seq_t* seq = nullptr;
  snd_midi_event_t* encoder = nullptr;
  snd_midi_event_t* decoder = nullptr;
  int announcePort = -1;
  std::mutex sending;  // the encoder keeps state: one message at a time, from any thread
};

namespace {
// System-exclusive messages of up to this many bytes are sent as one event.
constexpr size_t kEncoderBufferSize = 64 * 1024;
}  // namespace

std::unique_ptr<MIDISequencer> MIDISequencer::Open(const std::string& clientName) {
  // Without the device the library would print its own complaints; check first.
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) return nullptr;
  snd_seq_t* seq = nullptr;
  // Non-blocking mode matters in both directions: Drain ends when a read finds nothing waiting,
  // and Send gets -EAGAIN from a full pool.
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
  std::unique_ptr<MIDISequencer> sequencer(new MIDISequencer);
  sequencer->mHandles = std::make_unique<Handles>();
  Handles& h = *sequencer->mHandles;
  // Stored before the encoder and decoder are made: if either fails, the early return destroys
  // `sequencer`, and its destructor closes this handle.
  h.seq = seq;
  sequencer->mClientId = snd_seq_client_id(seq);
  snd_seq_set_client_name(seq, clientName.c_str());
  if (snd_midi_event_new(kEncoderBufferSize, &h.encoder) < 0 || snd_midi_event_new(256, &h.decoder) < 0)
    return nullptr;
  snd_midi_event_no_status(h.decoder, 1);  // every decoded message carries its status byte
  h.announcePort = snd_seq_create_simple_port(seq, "announce", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                              SND_SEQ_PORT_TYPE_APPLICATION);
  if (h.announcePort >= 0)
    snd_seq_connect_from(seq, h.announcePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
  return sequencer;
}

MIDISequencer::~MIDISequencer() {
  if (!mHandles) return;
  if (mHandles->encoder) snd_midi_event_free(mHandles->encoder);
  if (mHandles->decoder) snd_midi_event_free(mHandles->decoder);
  if (mHandles->seq) snd_seq_close(mHandles->seq);
}

void MIDISequencer::SetClientName(const std::string& name) { snd_seq_set_client_name(mHandles->seq, name.c_str()); }

int MIDISequencer::CreatePort(const std::string& name, PortKind kind) {
  unsigned caps = 0;
  // Capabilities are named from the other side: WRITE lets others write to the port, so it goes to
  // the kinds that receive. The SUBS bits open a port to subscriptions by other programs, and only
  // the two virtual kinds have them.
  switch (kind) {
    case kInput:
      caps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT;
      break;
    case kOutput:
      caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT;
      break;
    case kVirtualSource:
      caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
      break;
    case kVirtualDestination:
      caps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      break;
  }
  const int port = snd_seq_create_simple_port(mHandles->seq, name.c_str(), caps,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  return port < 0 ? -1 : port;
}

void MIDISequencer::DeletePort(int port) {
  if (port >= 0) snd_seq_delete_simple_port(mHandles->seq, port);
}

bool MIDISequencer::Subscribe(int port, int sourceClient, int sourcePort) {
  const int err = snd_seq_connect_from(mHandles->seq, port, sourceClient, sourcePort);
  return err >= 0 || err == -EBUSY;
}

void MIDISequencer::Unsubscribe(int port, int sourceClient, int sourcePort) {
  snd_seq_disconnect_from(mHandles->seq, port, sourceClient, sourcePort);
}

bool MIDISequencer::Send(int fromPort, int destClient, int destPort, const Byte* bytes, size_t length) {
  Handles& h = *mHandles;
  std::lock_guard<std::mutex> lock(h.sending);
  // Drops a half message or running status left by the call before. Within one call running status
  // works: 90 3C 40 3E 40 becomes two note-on events, the first using 3 bytes and the second 2.
  snd_midi_event_reset_encode(h.encoder);
  bool ok = true;
  while (length > 0) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    const long used = snd_midi_event_encode(h.encoder, bytes, static_cast<long>(length), &ev);
    // Stopping here also keeps the loop from spinning on bytes the encoder will not take. Messages
    // already sent stay sent.
    if (used <= 0) return false;
    bytes += used;
    length -= static_cast<size_t>(used);
    if (ev.type == SND_SEQ_EVENT_NONE) continue;
    snd_seq_ev_set_source(&ev, fromPort);
    if (destClient >= 0)
      snd_seq_ev_set_dest(&ev, destClient, destPort);
    else
      snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    // A full output pool is waited out, not dropped.
    int err;
    while ((err = snd_seq_event_output_direct(h.seq, &ev)) == -EAGAIN) {
      pollfd fds[4];
      const int n = snd_seq_poll_descriptors(h.seq, fds, 4, POLLOUT);
      poll(fds, static_cast<nfds_t>(n), 100);
    }
    // One refused event does not hold back the messages after it, but the caller still gets false.
    if (err < 0) ok = false;
  }
  return ok;
}

std::vector<MIDISequencer::PortInfo> MIDISequencer::ListPorts() const {
  std::vector<PortInfo> ports;
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(mHandles->seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    // The server keeps its own endpoints in its table; listing them here would make them appear
    // twice.
    if (id == SND_SEQ_CLIENT_SYSTEM || id == mClientId) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(mHandles->seq, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      if (caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
      PortInfo info;
      info.client = id;
      info.port = snd_seq_port_info_get_port(port);
      info.clientName = snd_seq_client_info_get_name(client);
      info.portName = snd_seq_port_info_get_name(port);
      info.readable = (caps & SND_SEQ_PORT_CAP_READ) && (caps & SND_SEQ_PORT_CAP_SUBS_READ);
      info.writable = (caps & SND_SEQ_PORT_CAP_WRITE) && (caps & SND_SEQ_PORT_CAP_SUBS_WRITE);
      if (info.readable || info.writable) ports.push_back(info);
    }
  }
  return ports;
}

std::vector<pollfd> MIDISequencer::PollDescriptors() const {
  std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(mHandles->seq, POLLIN)));
  const int n = snd_seq_poll_descriptors(mHandles->seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
  fds.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return fds;
}

void MIDISequencer::Drain(const std::function<void(const Incoming&)>& deliver) {
  Handles& h = *mHandles;
  for (;;) {
    snd_seq_event_t* ev = nullptr;
    const int err = snd_seq_event_input(h.seq, &ev);
    if (err == -ENOSPC) continue;  // the input queue overran; what is left is still read
    // The usual way out is -EAGAIN: nothing more is waiting.
    if (err < 0 || !ev) return;
    Incoming in;
    in.destPort = ev->dest.port;
    in.sourceClient = ev->source.client;
    in.sourcePort = ev->source.port;
    if (ev->source.client == SND_SEQ_CLIENT_SYSTEM) {
      switch (ev->type) {
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_CLIENT_CHANGE:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_PORT_CHANGE:
          in.announce = true;
          deliver(in);
          break;
        default:
          break;
      }
      continue;
    }
    if (ev->type == SND_SEQ_EVENT_SYSEX) {
      const auto* data = static_cast<const Byte*>(ev->data.ext.ptr);
      in.bytes.assign(data, data + ev->data.ext.len);
    } else {
      // Some events expand to several messages: an NRPN event becomes four control changes, 12
      // bytes with every status byte written out. System-exclusive data can be far longer, so it
      // is copied from the event itself above.
      Byte buffer[16];
      snd_midi_event_reset_decode(h.decoder);
      const long n = snd_midi_event_decode(h.decoder, buffer, sizeof buffer, ev);
      // Events with no MIDI form, such as subscription notices, end here.
      if (n <= 0) continue;
      in.bytes.assign(buffer, buffer + n);
    }
    deliver(in);
  }
}

}  // namespace CoreMIDI
