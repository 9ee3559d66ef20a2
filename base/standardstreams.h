#pragma once

// Makes sure file descriptors 0, 1 and 2 are open, putting /dev/null on each
// one that is closed, so that no file or socket the program opens later (the
// display connection above all) takes the place of a standard stream and
// receives what is meant for it. Call it first thing in main(). False when
// /dev/null could not be opened.
bool ensureStandardStreams();
