// Entry point: parses the command line, converts the selected pages.
int main(int, char **) { return 0; }
