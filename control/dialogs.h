// The settings dialogs of menu items 1 and 2.
#pragma once

// Reads characters until a "y" or "n" (either case); 'y' or 'n'. At the end of
// standard input the answer is 'n'.
char ask_yes_no();
// Menu item 1: measure the speed, accept or type another, optionally save.
void calibrate_dialog();
// Menu item 2: switch between the two ports, optionally save.
void toggle_port_dialog();
