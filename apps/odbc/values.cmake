# Targets of the value conversions (filled in as they are built).
