// The simulated TNC; filled in with the simulator.
