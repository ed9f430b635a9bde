# Packages are defined by the host tool's folder once it exists; see tools/grab.
