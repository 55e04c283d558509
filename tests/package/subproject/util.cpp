// The consumer's own util library, whose target name must not meet ours.
int consumerUtilVersion()
{
    return 1;
}
