// The title and instructions screen shown before play.
#pragma once

// Draws the title picture, shows it, and waits until a key (or pad input or
// mouse button) has been pressed and released, or the window has been closed.
// Returns 0 with the text size at 16.
int ShowTitle();

// Puts the credit line back as the program starts with it, enciphered: the
// title screen deciphers it in place the first time it shows it.
void ResetTitle();
