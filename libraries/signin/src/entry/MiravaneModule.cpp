// The shared library wraps the objects of MiravaneStatic; it has no code of its own.
