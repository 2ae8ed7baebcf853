// The capture library as one shared object: the static libraries of capture/
// and capture/display/ linked whole, every symbol hidden. Its exports are
// those of the plug-in interface.
