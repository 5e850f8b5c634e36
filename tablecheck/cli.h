// The command line of tablecheck: the table files to judge, by default
// the live table and the two flash copies.
#pragma once

// The whole run; returns the exit status: 0 when every file holds the
// same complete table, 1 when not, 2 for a bad command line.
int Tablecheck_Main(int argc, char** argv);
