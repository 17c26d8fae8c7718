// The runtime stand-in for the benchmark: does nothing, so a start costs only the start itself.
int main() {
    return 0;
}
