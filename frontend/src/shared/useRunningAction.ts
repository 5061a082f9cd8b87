// One action at a time as a component's: a flag raised while it runs, its failure on a message line.
import { useCallback, useEffect, useRef, useState } from 'react';

/**
 * `run` clears the message line, raises `running`, awaits the action and puts its failure, as
 * `describeFailure` words it, on the line. Once the component is gone nothing is set; `mounted`
 * tells the callers' own follow-ups the same.
 */
export function useRunningAction(setError: (message: string) => void, describeFailure: (failure: unknown) => string) {
  const [running, setRunning] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run = useCallback(
    async (action: () => Promise<unknown>) => {
      setRunning(true);
      setError('');
      try {
        await action();
      } catch (failure) {
        if (mounted.current) setError(describeFailure(failure));
      } finally {
        if (mounted.current) setRunning(false);
      }
    },
    [setError, describeFailure],
  );
  return { running, run, mounted };
}
