# Targets of the driver (filled in as it is built).
