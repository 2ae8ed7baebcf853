// The shared library's own translation unit. The exported Orva API functions
// come from the driver's parts, which are linked in whole.
