// One room's view of another, compiled by tests/rooms/CMakeLists.txt with the
// include path of a given room: ROOM_OWN is a header of that room, ROOM_OTHER
// the header whose reach is checked. The room's own header comes first, so a
// broken include path fails on it, never with the message a check expects.
#include ROOM_OWN
#include ROOM_OTHER
