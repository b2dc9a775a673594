// The title and instructions screen shown before play.
#pragma once

// Draws the title picture, shows it, and waits until a key (or pad input or
// mouse button) has been pressed and released, or the window has been closed.
// Returns 0 with the text size at 16.
int ShowTitle();

// The credit line: held enciphered, deciphered in place the first time the
// title screen shows it.
extern char CreditLine[];

// Puts the credit line back as the program starts with it, enciphered.
void ResetTitle();
