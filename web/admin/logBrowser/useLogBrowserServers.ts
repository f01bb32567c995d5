// The saved servers whose Log Browser the viewer may read: the owner, or a member holding
// `access_log_browser`. Each server is asked at once; a refusal or a failure leaves it out.

import { useEffect, useRef, useState } from 'react';
import { adminRequest } from '../common/adminRequests';
import type { ServerEntry } from '../../foundation/model';
import { admitsLogBrowser } from './logModel';

export interface LogBrowserServers {
  admitted: ServerEntry[];
  checking: boolean;
}

async function admits(server: ServerEntry): Promise<boolean> {
  try {
    const answer = await adminRequest(server.url, '/me/permissions');
    return answer.ok && admitsLogBrowser(answer.body);
  } catch {
    return false;
  }
}

export function useLogBrowserServers(servers: readonly ServerEntry[]): LogBrowserServers {
  const [result, setResult] = useState<LogBrowserServers>({ admitted: [], checking: servers.length > 0 });
  const run = useRef(0);
  // The checks run again only when the list itself changes, not on every new array of it.
  const listText = JSON.stringify(servers.map((s) => [s.id, s.url, s.name]));
  const latest = useRef(servers);
  latest.current = servers;

  useEffect(() => {
    const mine = ++run.current;
    const list = latest.current;
    setResult((now) => ({ admitted: now.admitted, checking: list.length > 0 }));
    void Promise.all(list.map(admits)).then((verdicts) => {
      if (mine !== run.current) return;
      setResult({ admitted: list.filter((_, i) => verdicts[i]), checking: false });
    });
    return () => {
      run.current++;
    };
  }, [listText]);

  return result;
}
