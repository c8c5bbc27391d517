/*
 * Paints one fixed screen, then blocks for a key and ends the session. The drawing code works
 * through the door's current cursor position and colour, so the order of the locate, colour and
 * print calls matters.
 */
#include "screens/demo.h"

#include "door/dropfile.h"
#include "door/keys.h"
#include "door/session.h"
#include "doorio/output.h"

#include <string>

namespace {

// CP437 double-line box pieces and the full block.
constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8', kBottomRight = '\xBC';
constexpr char kHorizontal = '\xCD', kVertical = '\xBA', kBlock = '\xDB', kShade = '\xB1';

// Height and width include the border: (2, 10, 7, 61) covers rows 2 to 8 and columns 10 to 70.
// Width must be at least 2, or the fill count goes negative.
void DrawBox(int top, int left, int height, int width) {
  DoorLocate(top, left);
  DoorPrint(std::string(1, kTopLeft) + std::string(width - 2, kHorizontal) + kTopRight);
  for (int row = top + 1; row < top + height - 1; ++row) {
    DoorLocate(row, left);
    DoorPrint(std::string(1, kVertical));
    DoorLocate(row, left + width - 1);
    DoorPrint(std::string(1, kVertical));
  }
  DoorLocate(top + height - 1, left);
  DoorPrint(std::string(1, kBottomLeft) + std::string(width - 2, kHorizontal) + kBottomRight);
}

void DrawScreen() {
  DoorClearScreen();
  DoorSetColor(9, 0);
  DrawBox(2, 10, 7, 61);
  DoorLocate(4, 1);
  DoorSetColor(14, 0);
  DoorPrint(DoorCenter("The Zendral"));
  DoorLocate(6, 1);
  DoorSetColor(7, 0);
  DoorPrint(DoorCenter("A colour puzzle for one caller"));

  // The sixteen colours, each as a pair of blocks.
  DoorLocate(10, 24);
  for (int colour = 0; colour < 16; ++colour) {
    // Black gets background 7, so foreground and background differ for every colour.
    DoorSetColor(colour, colour == 0 ? 7 : 0);
    DoorPrint(std::string(2, kBlock));
  }
  DoorLocate(11, 24);
  // Eight backgrounds of four cells fill 32 columns, exactly under the sixteen pairs above.
  for (int back = 0; back < 8; ++back) {
    DoorSetColor(15, back);
    DoorPrint(std::string(4, kShade));
  }

  DoorSetColor(11, 0);
  DoorLocate(13, 20);
  DoorPrint("Caller:  ");
  DoorSetColor(15, 0);
  DoorPrint(SessionInfo.UserName);
  DoorSetColor(11, 0);
  DoorLocate(14, 20);
  DoorPrint("Minutes: ");
  DoorSetColor(15, 0);
  DoorPrint(SessionInfo.MinutesText);
  DoorSetColor(11, 0);
  DoorLocate(15, 20);
  DoorPrint("Screen:  ");
  DoorSetColor(15, 0);
  DoorPrint(GraphicsMode > 1 ? "AVATAR" : GraphicsMode == 1 ? "ANSI" : "plain ASCII");

  DoorLocate(20, 1);
  DoorSetColor(10, 0);
  DoorPrint(DoorCenter("Press any key to return to the BBS"));
  DoorSetColor(7, 0);
}

}  // namespace

[[noreturn]] void RunDemoScreen() {
  DrawScreen();
  DoorGetKey();
  // Must not return, since this function is declared noreturn.
  DoorClose();
}
