// A program with a virtual MIDI source: prints its unique id, then plays note 60 on channel 1 every 20 ms
// until its standard input closes.
#include <CoreMIDI/CoreMIDI.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>

int main() {
  MIDIClientRef client = 0;
  MIDIEndpointRef source = 0;
  if (MIDIClientCreate(CFSTR("MIDISourcePeer"), nullptr, nullptr, &client) != noErr ||
      MIDISourceCreate(client, CFSTR("peer source"), &source) != noErr)
    return 1;
  SInt32 uniqueID = 0;
  MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &uniqueID);
  printf("%d\n", uniqueID);
  fflush(stdout);
  pollfd in{0, POLLIN, 0};
  while (poll(&in, 1, 20) == 0) {
    Byte buffer[64];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    const Byte note[] = {0x90, 0x3C, 0x40};
    MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 0, sizeof note, note);
    MIDIReceived(source, list);
  }
  MIDIClientDispose(client);
  return 0;
}
