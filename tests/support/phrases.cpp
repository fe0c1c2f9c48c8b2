/*
 * Builds fixed event lists, each closed by END, in which a note is key, step, gate and a fourth
 * byte of 90.
 */
#include "support/phrases.h"

namespace zt {

std::vector<Event> hand_played(int notes) {
  const uint8_t gates[] = {20, 22, 47, 12, 100, 23, 255, 40};
  std::vector<Event> events;
  for (int i = 0; i < notes; ++i) {
    // Steps alternate 23 and 25, so two notes fill 48 ticks; keys climb by fives within twelve
    // semitones: 60, 65, 70, 63.
    events.push_back({static_cast<uint8_t>(60 + (i * 5) % 12), static_cast<uint8_t>(i % 2 ? 25 : 23), gates[i % 8], 90});
    if (i % 16 == 7) events.push_back({0xE2, 0, 5, 0});  // a command that takes no time of its own
  }
  events.push_back(END);
  return events;
}

std::vector<Event> chord_beside_quarter_note() { return {{60, 0, 30, 90}, {64, 48, 48, 90}, {67, 48, 20, 90}, END}; }

std::vector<AcrossStructure> notes_across_structure() {
  // Opens a repeat block, which 0xF8 closes with a count of 2.
  const Event F9 = {0xF9, 0, 0, 0};
  return {
      {"note held across a repeat end",
       {F9, {64, 36, 10, 90}, {60, 12, 30, 90}, {0xF8, 2, 0, 0}, {67, 48, 10, 90}, END}},
      {"note held into a repeat block", {{60, 12, 60, 90}, F9, {64, 24, 10, 90}, {0xF8, 2, 0, 0}, {67, 48, 10, 90}, END}},
      {"note held into a referenced measure",
       {{64, 36, 10, 90}, {60, 12, 30, 90}, BAR, {0xFC, 0, 0, 0}, {67, 48, 10, 90}, END}},
  };
}

}  // namespace zt
