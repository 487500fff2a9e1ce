// benchmarks of decoding and synthesis
