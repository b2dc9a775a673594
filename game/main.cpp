// The program's entry passes straight to AppMain, whose result becomes the exit status.
int AppMain();

int main()
{
    return AppMain();
}
