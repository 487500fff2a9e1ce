// benchmarks of capture, transmit and calibration
