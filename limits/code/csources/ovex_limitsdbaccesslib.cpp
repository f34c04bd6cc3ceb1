// The library module. Loading the shared library runs nothing of ours: no
// database is opened and the event-handler library is not loaded until the
// first failure is reported. This file deliberately defines no static object
// with a constructor.
