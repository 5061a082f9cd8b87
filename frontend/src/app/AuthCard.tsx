import type { ReactNode } from 'react';

/** The centred card of the screens shown before the console. */
export function AuthCard({ children }: { children: ReactNode }) {
  return (
    <div className="flex min-h-screen items-center justify-center p-6">
      <div className="w-full max-w-md rounded-2xl border border-gray-800 bg-gray-900/85 p-8 shadow-2xl shadow-black/30 backdrop-blur-sm">
        {children}
      </div>
    </div>
  );
}
