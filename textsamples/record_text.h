#pragma once

// Menu item 5: capture a signal, decode it and write a text sample file.
void record_text();
