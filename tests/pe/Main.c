/* The program the icons of the 64-bit fixture are linked into: it only has to exist. */
int main(void) { return 0; }
