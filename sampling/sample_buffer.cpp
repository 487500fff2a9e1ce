/*
 * Storage of the shared state, with its values before settings load.
 */
#include "sampling/sample_buffer.h"

uint8_t sample_buffer[SAMPLE_BUFFER_SIZE];

int32_t cpu_speed = DEFAULT_SPEED_FILE;
int16_t lpt_port = 1;
